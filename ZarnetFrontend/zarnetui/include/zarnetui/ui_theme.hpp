// The UI theme: 93 named colours, typography presets and border values.
// Set at start-up; read by the style setters and the widgets.
#pragma once

#include <cstdint>
#include <string_view>

#include "zarnetui/ui_style.hpp"

namespace zarnetui::theme {

// The index of a theme colour; each name is also a colour keyword of the
// style sheets.
enum class color : uint32_t {
    Background1, Background2, Background3, BGOverlay, ModalOverlay, BGShadow, BGShadow2,
    Text, TextActive, TextDim, TextInactive, TextA5, TextA20, TextA30, TextA50, TextA80,
    Primary, PrimaryL, PrimaryD, PrimaryA5, PrimaryA20, PrimaryA30, PrimaryA50, PrimaryA80,
    Secondary, SecondaryL, SecondaryD, SecondaryA5, SecondaryA20, SecondaryA30, SecondaryA50, SecondaryA80,
    Warning, WarningL, WarningD, WarningA5, WarningA20, WarningA30, WarningA50, WarningA80,
    Danger, DangerL, DangerD, DangerA5, DangerA20, DangerA30, DangerA50, DangerA80,
    Success, SuccessL, SuccessD, SuccessA5, SuccessA20, SuccessA30, SuccessA50, SuccessA80,
    Border, BorderSoft, BorderHard, BorderSolid,
    Elevated, ElevatedSoft, ElevatedBorder, ElevatedBorderHard,
    Transparent,
    A, AL, AD, AA5, AA20, AA30, AA50, AA80,
    White, WhiteA5, WhiteA20, WhiteA30, WhiteA50, WhiteA80,
    BW05, BW10, BW25, BW50, BW75, BW90,
    Player1, Player2, Player3, Player4, Player5, Player6, Player7, Player8,
    size,
};
inline constexpr uint32_t num_colors = static_cast<uint32_t>(color::size);

enum class Typography : uint32_t { Header1, Header2, Header3, LabelLG, LabelMD, LabelSM, LabelXS, Body, size };

// Sizes in dp.
struct TypographyPreset {
    float font_size;
    float line_height;
    float letter_spacing;
    uint32_t font_weight;
    FontStyle font_style;
};

// Border values in dp.
struct BorderValues {
    float radius_sm = 8.0f;
    float radius_md = 12.0f;
    float radius_lg = 16.0f;
    float width = 1.1f;
};
extern BorderValues border;

// An index outside the table reads as transparent black; setting it does nothing.
const Color& get_theme_color(color c);
void set_theme_color(color c, const Color& value);
// The colour's name; empty for an index outside the table.
std::string_view get_theme_color_name(color c);

void set_border_radius_sm(float radius);
void set_border_radius_md(float radius);
void set_border_radius_lg(float radius);
void set_border_width(float width);

// Presets outside the table read as Body.
const TypographyPreset& get_typography_preset(Typography preset);
// Stores size, line height = size, letter spacing = factor x size, weight and style.
void set_typography_preset(Typography preset, float size, float letter_spacing_factor, uint32_t weight,
                           FontStyle style);

}  // namespace zarnetui::theme
