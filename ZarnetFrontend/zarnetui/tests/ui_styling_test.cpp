// The base style sheet, the colour parser with the theme's keywords, the
// "zarnet-color" element and the program's assets.

#include <gmock/gmock.h>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <fstream>
#include <sstream>

#include "core/ui_context_internal.hpp"
#include "ui_fixture.hpp"
#include "zarnetui/base_rcss.hpp"
#include "zarnetui/ui_color_hack.hpp"
#include "zarnetui/ui_rml_elements.hpp"
#include "zarnetui/ui_theme.hpp"

namespace {

using namespace ui_test;

// Both the program sheet and the icon directory are looked up under this path, so the build has to
// define the macro.
const std::filesystem::path assets = ZARNET_ASSETS_DIR;

// Reads in binary mode so that line endings reach the comparison unchanged. A file that can't be
// opened gives an empty string, not an error, so a wrong path shows up as a text mismatch.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Red comes first and alpha last, two digits each: (255, 0, 0, 127) gives "FF00007F". Eight digits
// and the terminating zero fill the nine bytes exactly.
std::string hex(const Rml::Colourb& c) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", c.red, c.green, c.blue, c.alpha);
    return text;
}

// The UI's styling as its construction sets it up: the primary family, the
// custom elements, the colour parser and the base sheet with "zarnet.rcss".
class Styling : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Before the first get_base_rcss, which keeps the text it builds.
        register_primary_font("InterVariable.ttf", "Inter Variable");
        register_custom_elements();
        // The parser goes in before the sheets are read, because the base sheet uses the theme's
        // colour keywords and the engine's own colour parser doesn't know them.
        apply_color_hack();
        init_styling(assets / "zarnet.rcss");
    }
    // Clears what SetUp installed before the base fixture's own teardown runs: first the sheet,
    // then the colour parser the sheet was read with.
    void TearDown() override {
        detail::set_base_style_sheet(nullptr);
        Rml::StyleSheetSpecification::ReplaceParser("color", nullptr);
        UiTest::TearDown();
    }

    // Showing the document and running one Update resolves the styles, so computed values can be
    // read as soon as this returns. It takes the UI lock itself, and the tests call it without
    // holding that lock.
    Rml::ElementDocument* load(const std::string& markup) {
        std::lock_guard lock(ui_state_mutex());
        Rml::ElementDocument* document = rml->LoadDocumentFromMemory(markup, "test.rml");
        document->Show();
        rml->Update();
        return document;
    }
    // The id has to exist in the document, since the lookup's result is used directly. The
    // reference points into the element, so it is good for as long as the element lives.
    const Rml::ComputedValues& values(Rml::ElementDocument* document, const std::string& id) {
        std::lock_guard lock(ui_state_mutex());
        return document->GetElementById(id)->GetComputedValues();
    }
};

TEST_F(Styling, BaseTextIsTheBodyRuleFromTheThemeThenTheFixedRules) {
    // The whole text is compared exactly, so a change to a fixed rule, or to a theme value the
    // body rule is built from, needs the same change in base.rcss.
    EXPECT_EQ(get_base_rcss(), read_file(ZARNETUI_TEST_DATA "/base.rcss"));
    // Every declaration is one the engine takes (the colour keywords need the parser).
    EXPECT_EQ(system.LogCount("zarnetui base styles"), 0) << testing::PrintToString(system.log);
}

TEST_F(Styling, ADocumentWithoutItsOwnSheetGetsTheBaseAndProgramRules) {
    ContextId context = create_context();
    Element* bold = nullptr;
    in(context, [&] {
        Element* text = context.create_element<Element>(context.get_root_element(), 0u, "p", true);
        text->set_id("p");
        bold = context.create_element<Element>(context.get_root_element(), 0u, "b");
    });
    std::lock_guard lock(ui_state_mutex());
    Rml::ElementDocument* document = context.get_document();
    document->Show();
    // The elements were created without computed styles to read, so the update has to come before
    // the checks below.
    rml->Update();
    const Rml::ComputedValues& body = document->GetComputedValues();
    // This is the value the parser gives for the keyword "text", so the body takes its colour from
    // the theme.
    EXPECT_EQ(hex(body.color), "F2F2F2FF");
    EXPECT_EQ(body.font_weight, 400);
    EXPECT_EQ(body.box_sizing, Rml::Style::BoxSizing::BorderBox);
    const Rml::ComputedValues& p = document->GetElementById("p")->GetComputedValues();
    EXPECT_EQ(p.display, Rml::Style::Display::Block);
    EXPECT_EQ(p.box_sizing, Rml::Style::BoxSizing::BorderBox);
    EXPECT_EQ(bold->get_rml_element()->GetComputedValues().font_weight, 700);  // from zarnet.rcss
}

TEST_F(Styling, BaseRulesComeAfterTheDocumentsOwnAndTheProgramSheetLast) {
    // Each rule here contradicts one from the base or program sheet, so the value that survives
    // shows which sheet came later or which selector was more specific.
    Rml::ElementDocument* document = load(
        "<rml><head><style>"
        "p { text-align: right; }"           // equal specificity: the base rule wins
        "div.mine { box-sizing: content-box; }"  // more specific: the document's rule wins
        "b { font-weight: normal; }"         // the program sheet comes after both
        "</style></head><body><p id='p'>x</p><div id='d' class='mine'/><b id='b'>y</b></body></rml>");
    EXPECT_EQ(values(document, "p").text_align, Rml::Style::TextAlign::Left);
    EXPECT_EQ(values(document, "d").box_sizing, Rml::Style::BoxSizing::ContentBox);
    EXPECT_EQ(values(document, "b").font_weight, 700);
}

TEST_F(Styling, ZarnetColorShowsItsTextInTheNamedThemeColour) {
    struct Case {
        const char* attribute;
        const char* colour;
    };
    const Case cases[] = {
        {"primary", "2F80FFFF"}, {"secondary", "2F80FFFF"}, {"warning", "FFFE00FF"},
        {"danger", "FF351FFF"},  {"success", "3DDC84FF"},
    };
    // The attribute is appended without a value, so its mere presence picks the colour. Each turn
    // loads another document with the same id "c"; they don't clash because the lookup goes
    // through the turn's own document.
    for (const Case& c : cases) {
        Rml::ElementDocument* document = load(std::string("<rml><body><p>Go <zarnet-color id='c' ") + c.attribute +
                                              ">now</zarnet-color>!</p></body></rml>");
        EXPECT_EQ(hex(values(document, "c").color), c.colour) << c.attribute;
        EXPECT_EQ(values(document, "c").display, Rml::Style::Display::Inline) << c.attribute;
    }
    Rml::ElementDocument* plain = load("<rml><body><zarnet-color id='c'>now</zarnet-color></body></rml>");
    EXPECT_EQ(hex(values(plain, "c").color), "F2F2F2FF");  // inherits the body's Text

    EXPECT_NE(get_custom_element_instancer("zarnet-color"), nullptr);
    EXPECT_EQ(get_custom_element_instancer("div"), nullptr);
    // Declared before the element below, so the lock is still held when the element is destroyed
    // at the end of the test.
    std::lock_guard lock(ui_state_mutex());
    Rml::ElementPtr made = create_custom_element(nullptr, "zarnet-color");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<ElementColor*>(made.get()), nullptr);
    // RmlUi releases an element through its instancer, so an element made this way has to carry
    // the registered one.
    EXPECT_EQ(made->GetInstancer(), get_custom_element_instancer("zarnet-color"));
    EXPECT_EQ(create_custom_element(nullptr, "span"), nullptr);
}

TEST_F(Styling, MissingProgramSheetIsLoggedAndTheBaseRulesStillApply) {
    // SetUp has already loaded the real sheet, so this second call also shows that a failed load
    // doesn't leave the earlier program rules in force: the weight of b falls from 700 to 400.
    init_styling(assets / "no-such-sheet.rcss");
    EXPECT_EQ(system.LogCount("no-such-sheet.rcss"), 1);
    Rml::ElementDocument* document = load("<rml><body><div id='d'/><b id='b'>x</b></body></rml>");
    EXPECT_EQ(values(document, "d").box_sizing, Rml::Style::BoxSizing::BorderBox);
    EXPECT_EQ(values(document, "b").font_weight, 400);  // no program sheet, no rule for b
}

TEST(ColourParser, ReadsHexFunctionalAndNamedColours) {
    // There is no fixture here: the parser is built and called directly, without a document or a
    // style sheet.
    const PropertyParserColorHack parser;
    struct Case {
        const char* value;
        const char* colour;  // null: refused
    };
    // Names match in any letter case. Short hex forms double each digit, so "#abc" becomes AABBCC,
    // and hex and rgb values without an alpha get FF. Fractions are cut off, not rounded: 0.5 of
    // 255 is 127.5, which is stored as 127, or 7F.
    const Case cases[] = {
        {"text", "F2F2F2FF"},  {"Text", "F2F2F2FF"},    {"TEXT", "F2F2F2FF"},      {"player1", "00B9FDFF"},
        {"BW50", "808080FF"},  {"white", "FFFFFFFF"},   {"White", "FFFFFFFF"},     {"transparent", "00000000"},
        {"grey", "808080FF"},  {"whitesmoke", "F5F5F5FF"}, {"nosuchcolour", nullptr}, {"", nullptr},
        {"#abc", "AABBCCFF"},  {"#abcd", "AABBCCDD"},   {"#abcdef", "ABCDEFFF"},   {"#ABCDEF80", "ABCDEF80"},
        {"#abcdef0", nullptr}, {"#ab", nullptr},        {"#abx", nullptr},         {"#", nullptr},
        {"rgb(255, 0, 0)", "FF0000FF"},
        {"rgba(255, 0, 0, 0.5)", "FF00007F"},
        {"rgb(100%, 0, 0)", "FF0000FF"},
        {"rgba(300, -5, 12.9, 50%)", "FF000C7F"},  // clamped, truncated; 50% of 255
        {"rgb(10, 20, 30", "0A141EFF"},            // no closing parenthesis
        {"rgba(255, 0, 0)", nullptr},              // three parts for rgba
        {"rgb(1, 2, 3, 4)", nullptr},
        {"rgb 1, 2, 3", nullptr},
        {"rgb(a, 2, 3)", nullptr},
    };
    for (const Case& c : cases) {
        // Starts from a colour that no row expects, so a refused value can be seen to leave the
        // property untouched and an accepted one to replace it.
        Rml::Property property(Rml::Colourb(1, 2, 3, 4), Rml::Unit::COLOUR);
        const bool parsed = parser.ParseValue(property, c.value, {});
        EXPECT_EQ(parsed, c.colour != nullptr) << '"' << c.value << '"';
        if (c.colour != nullptr) {
            EXPECT_EQ(property.unit, Rml::Unit::COLOUR) << c.value;
            EXPECT_EQ(hex(property.Get<Rml::Colourb>()), c.colour) << c.value;
        } else {
            EXPECT_EQ(hex(property.Get<Rml::Colourb>()), "01020304") << "changed by " << c.value;
        }
    }
}

TEST(ColourParser, KeywordsKeepTheThemeValuesOfWhenItWasBuilt) {
    const Color text = theme::get_theme_color(theme::color::Text);
    // Built while Text still has its usual value; the second parser is built after the change.
    // Comparing the two shows that the keyword table is filled at construction and not looked up
    // at each parse.
    const PropertyParserColorHack before;
    theme::set_theme_color(theme::color::Text, {1, 2, 3, 255});
    const PropertyParserColorHack after;
    // The theme is shared by the whole process, so Text is put back before the checks; later tests
    // expect its usual value.
    theme::set_theme_color(theme::color::Text, text);
    EXPECT_EQ(before.parse("Text"), text);
    EXPECT_EQ(after.parse("Text"), (Color{1, 2, 3, 255}));
}

TEST_F(Styling, ThemeKeywordsWorkInStyleSheetsAndLocalProperties) {
    Rml::ElementDocument* document =
        load("<rml><head><style>div { background-color: DangerA50; }</style></head>"
             "<body><div id='d' style='color: success; border-color: #12345678;'/></body></rml>");
    // The keyword comes from the style sheet and the next one from the style attribute, so both
    // routes reach the parser. DangerA50 keeps Danger's FF351F and has an alpha of 80 in hex,
    // about half.
    EXPECT_EQ(hex(values(document, "d").background_color), "FF351F80");
    EXPECT_EQ(hex(values(document, "d").color), "3DDC84FF");
}

TEST_F(Styling, IconsAreValidSvgDrawnInTheCurrentColour) {
    zrml_testing::SoftwareRenderInterface renderer(64, 64);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(assets / "icons")) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the order of failures the same on every run.
    std::sort(names.begin(), names.end());
    // A superset is enough, so a new icon needs no change here, but it still goes through all the
    // checks in the loop below.
    EXPECT_THAT(names, testing::IsSupersetOf({"Caret.svg", "Cont.svg", "Keyboard.svg", "PlusKeyboard.svg",
                                              "Question.svg", "Quit.svg", "RecordBorder.svg", "RecordSpinner.svg",
                                              "Reset.svg", "Trash.svg", "X.svg"}));
    std::lock_guard lock(ui_state_mutex());
    for (const std::string& name : names) {
        const std::string path = (assets / "icons" / name).string();
        const Rml::Svg::FileInfo& info = Rml::Svg::GetFileInfo(path);
        EXPECT_TRUE(info.valid) << name;
        EXPECT_TRUE(info.uses_current_color) << name;
        auto raster = Rml::Svg::GetRaster(path, {48, 48}, &renderer);
        // Unlike the EXPECT checks above, this one ends the whole test, because the lines after it
        // use the pointer.
        ASSERT_NE(raster, nullptr) << name;
        const zrml_testing::Image* image = renderer.TextureImage(raster->texture);
        ASSERT_NE(image, nullptr) << name;
        int drawn = 0;
        for (int y = 0; y < image->height; ++y) {
            // Each comparison adds 0 or 1, so this counts the pixels that are more than half
            // opaque.
            for (int x = 0; x < image->width; ++x) drawn += image->At(x, y).alpha > 128;
        }
        // Some ink, and not a filled square.
        EXPECT_GT(drawn, 48 * 48 / 40) << name;
        EXPECT_LT(drawn, 48 * 48 * 3 / 4) << name;
    }
}

}  // namespace
