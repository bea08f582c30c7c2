// The prompt font built from our glyph drawings covers every glyph the
// binding texts use.

#include <gtest/gtest.h>
#include <zrml/FontEngineFreeType.h>

#include <set>

#include "zarnetinput/input_types.hpp"

namespace {

// Gathers the non-ASCII code points by formatting each input value with to_string() and decoding
// the result. The set folds duplicates, so a symbol shared by several inputs is checked once.
std::set<char32_t> glyph_code_points() {
    std::set<char32_t> out;
    auto collect = [&](const zarnetinput::InputField& field) {
        const std::string text = field.to_string();
        // The loop has no step of its own: DecodeUtf8 must advance `at` past the character it
        // reads, or the loop would not end.
        for (size_t at = 0; at < text.size();) {
            const char32_t code_point = Rml::StringUtilities::DecodeUtf8(text, at);
            if (code_point > 0x7F) out.insert(code_point);
        }
    };
    for (int32_t scancode = 0; scancode < 512; scancode++) collect({1, scancode});
    for (int32_t button = 0; button <= 20; button++) collect({3, button});
    // Starts at 1 because the sign selects the second variant, and 0 has no distinct negative.
    for (int32_t axis = 1; axis <= 6; axis++) {
        collect({4, axis});
        collect({4, -axis});
    }
    return out;
}

TEST(PromptFont, HasAGlyphForEveryCodePointOfTheBindingTexts) {
    Rml::FontEngineFreeType fonts;
    ASSERT_TRUE(fonts.LoadFontFace(ZARNET_STAGED_ASSETS "/promptfont/promptfont.ttf", false, Rml::Style::FontWeight::Auto));
    const Rml::FontFaceHandle handle =
        fonts.GetFontFaceHandle("promptfont", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 24);
    ASSERT_NE(handle, 0u);
    const std::set<char32_t> code_points = glyph_code_points();
    // Guards the loop below, which would pass without checking anything if the set came back
    // empty.
    EXPECT_GE(code_points.size(), 100u);
    for (char32_t code_point : code_points) {
        EXPECT_TRUE(fonts.HasCodePoint(handle, code_point)) << std::hex << "U+" << uint32_t(code_point);
    }
    // A glyph is drawn, not an empty box.
    std::vector<Rml::GlyphQuad> quads;
    fonts.GenerateString(handle, "\xE2\x86\xA7", {0, 20}, {255, 255, 255, 255}, 0, quads);  // U+21A7
    // Must be an ASSERT, since quads[0] is read next.
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_GT(quads[0].size.x, 10);
    EXPECT_GT(quads[0].size.y, 10);
}

}  // namespace
