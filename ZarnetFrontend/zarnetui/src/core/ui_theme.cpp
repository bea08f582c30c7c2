/*
 * Holds the UI's look as process-wide tables: colors and text presets that can be changed at run
 * time, fixed color names, and one set of border values. An enum value serves directly as the
 * index into its table, so the tables must keep the order of their enums. Getters hand out
 * references into the live tables, so a later set shows through a reference already held. An index
 * outside its table never reads or writes past the end: getters fall back to a default and setters
 * drop the call. Nothing here takes a lock, so callers must keep writes apart from reads on other
 * threads.
 */
#include "zarnetui/ui_theme.hpp"

#include <array>

namespace zarnetui::theme {

// Sits outside the unnamed namespace, unlike the tables below, so it has external linkage. The
// setters near the end of the file write its fields.
BorderValues border;

namespace {

// Four bytes per entry, in the order r, g, b, a. Each entry stands alone: setting Primary leaves
// PrimaryL or PrimaryA5 as they were, so a recolor has to set each variant too. The trailing names
// are only comments; position decides which enum value an entry belongs to. Too many entries fail
// to compile, but too few leave zeroed ones at the end.
std::array<Color, num_colors> theme_colors = {{
    {0x0A, 0x0E, 0x1C, 0xFF},  // Background1
    {0x0D, 0x13, 0x26, 0xFF},  // Background2
    {0x14, 0x1C, 0x32, 0xFF},  // Background3
    {0xB6, 0xC2, 0xDD, 0x1A},  // BGOverlay
    {0x0A, 0x0E, 0x1C, 0xE5},  // ModalOverlay
    {0x00, 0x00, 0x00, 0x59},  // BGShadow
    {0x02, 0x07, 0x12, 0xB8},  // BGShadow2
    {0xF2, 0xF2, 0xF2, 0xFF},  // Text
    {0xF5, 0xF5, 0xF5, 0xFF},  // TextActive
    {0xCC, 0xCC, 0xCC, 0xFF},  // TextDim
    {0xFF, 0xFF, 0xFF, 0x99},  // TextInactive
    {0xF2, 0xF2, 0xF2, 0x0D},  // TextA5
    {0xF2, 0xF2, 0xF2, 0x33},  // TextA20
    {0xF2, 0xF2, 0xF2, 0x4D},  // TextA30
    {0xF2, 0xF2, 0xF2, 0x80},  // TextA50
    {0xF2, 0xF2, 0xF2, 0xCC},  // TextA80
    {0x2F, 0x80, 0xFF, 0xFF},  // Primary
    {0x96, 0xBE, 0xFF, 0xFF},  // PrimaryL
    {0x14, 0x46, 0xAA, 0xFF},  // PrimaryD
    {0x2F, 0x80, 0xFF, 0x0D},  // PrimaryA5
    {0x2F, 0x80, 0xFF, 0x33},  // PrimaryA20
    {0x2F, 0x80, 0xFF, 0x4D},  // PrimaryA30
    {0x2F, 0x80, 0xFF, 0x80},  // PrimaryA50
    {0x2F, 0x80, 0xFF, 0xCC},  // PrimaryA80
    {0x2F, 0x80, 0xFF, 0xFF},  // Secondary
    {0x96, 0xBE, 0xFF, 0xFF},  // SecondaryL
    {0x14, 0x46, 0xAA, 0xFF},  // SecondaryD
    {0x2F, 0x80, 0xFF, 0x0D},  // SecondaryA5
    {0x2F, 0x80, 0xFF, 0x33},  // SecondaryA20
    {0x2F, 0x80, 0xFF, 0x4D},  // SecondaryA30
    {0x2F, 0x80, 0xFF, 0x80},  // SecondaryA50
    {0x2F, 0x80, 0xFF, 0xCC},  // SecondaryA80
    {0xFF, 0xFE, 0x00, 0xFF},  // Warning
    {0xFF, 0xFE, 0x8F, 0xFF},  // WarningL
    {0xC5, 0xA3, 0x02, 0xFF},  // WarningD
    {0xFF, 0xFE, 0x00, 0x0D},  // WarningA5
    {0xFF, 0xFE, 0x00, 0x33},  // WarningA20
    {0xFF, 0xFE, 0x00, 0x4D},  // WarningA30
    {0xFF, 0xFE, 0x00, 0x80},  // WarningA50
    {0xFF, 0xFE, 0x00, 0xCC},  // WarningA80
    {0xFF, 0x35, 0x1F, 0xFF},  // Danger
    {0xFF, 0x95, 0x8A, 0xFF},  // DangerL
    {0xA3, 0x10, 0x00, 0xFF},  // DangerD
    {0xFF, 0x35, 0x1F, 0x0D},  // DangerA5
    {0xFF, 0x35, 0x1F, 0x33},  // DangerA20
    {0xFF, 0x35, 0x1F, 0x4D},  // DangerA30
    {0xFF, 0x35, 0x1F, 0x80},  // DangerA50
    {0xFF, 0x35, 0x1F, 0xCC},  // DangerA80
    {0x3D, 0xDC, 0x84, 0xFF},  // Success
    {0x9B, 0xF7, 0x97, 0xFF},  // SuccessL
    {0x12, 0x9D, 0x0C, 0xFF},  // SuccessD
    {0x28, 0xEE, 0x20, 0x0D},  // SuccessA5
    {0x28, 0xEE, 0x20, 0x33},  // SuccessA20
    {0x28, 0xEE, 0x20, 0x4D},  // SuccessA30
    {0x28, 0xEE, 0x20, 0x80},  // SuccessA50
    {0x28, 0xEE, 0x20, 0xCC},  // SuccessA80
    {0xFF, 0xFF, 0xFF, 0x33},  // Border
    {0xFF, 0xFF, 0xFF, 0x1A},  // BorderSoft
    {0xFF, 0xFF, 0xFF, 0x4D},  // BorderHard
    {0xFF, 0xFF, 0xFF, 0x99},  // BorderSolid
    {0xB6, 0xC2, 0xDD, 0x1A},  // Elevated
    {0xB6, 0xC2, 0xDD, 0x0D},  // ElevatedSoft
    {0xB6, 0xC2, 0xDD, 0xCC},  // ElevatedBorder
    {0xB6, 0xC2, 0xDD, 0xFF},  // ElevatedBorderHard
    {0x00, 0x00, 0x00, 0x00},  // Transparent
    {0x33, 0x33, 0xFF, 0xFF},  // A
    {0xB2, 0xB2, 0xFF, 0xFF},  // AL
    {0x20, 0x20, 0xAC, 0xFF},  // AD
    {0x33, 0x33, 0xFF, 0x0D},  // AA5
    {0x33, 0x33, 0xFF, 0x33},  // AA20
    {0x33, 0x33, 0xFF, 0x4D},  // AA30
    {0x33, 0x33, 0xFF, 0x80},  // AA50
    {0x33, 0x33, 0xFF, 0xCC},  // AA80
    {0xFF, 0xFF, 0xFF, 0xFF},  // White
    {0xFF, 0xFF, 0xFF, 0x0D},  // WhiteA5
    {0xFF, 0xFF, 0xFF, 0x33},  // WhiteA20
    {0xFF, 0xFF, 0xFF, 0x4D},  // WhiteA30
    {0xFF, 0xFF, 0xFF, 0x80},  // WhiteA50
    {0xFF, 0xFF, 0xFF, 0xCC},  // WhiteA80
    {0x0D, 0x0D, 0x0D, 0xFF},  // BW05
    {0x1A, 0x1A, 0x1A, 0xFF},  // BW10
    {0x40, 0x40, 0x40, 0xFF},  // BW25
    {0x80, 0x80, 0x80, 0xFF},  // BW50
    {0xBF, 0xBF, 0xBF, 0xFF},  // BW75
    {0xE5, 0xE5, 0xE5, 0xFF},  // BW90
    {0x00, 0xB9, 0xFD, 0xFF},  // Player1
    {0xFD, 0x4C, 0x00, 0xFF},  // Player2
    {0xFD, 0xC2, 0x00, 0xFF},  // Player3
    {0x93, 0xFD, 0x00, 0xFF},  // Player4
    {0x00, 0xFD, 0xA4, 0xFF},  // Player5
    {0xFD, 0x00, 0xBD, 0xFF},  // Player6
    {0x8C, 0x4A, 0xFF, 0xFF},  // Player7
    {0xFF, 0xBA, 0x76, 0xFF},  // Player8
}};

// Must run parallel to theme_colors: a new color needs its entry at the same position in both. A
// missing name would shift the later ones and leave an empty view at the end, with no compile
// error.
constexpr std::array<std::string_view, num_colors> theme_color_names = {
    "Background1", "Background2", "Background3", "BGOverlay", "ModalOverlay", "BGShadow", "BGShadow2", "Text",
    "TextActive", "TextDim", "TextInactive", "TextA5", "TextA20", "TextA30", "TextA50", "TextA80", "Primary",
    "PrimaryL", "PrimaryD", "PrimaryA5", "PrimaryA20", "PrimaryA30", "PrimaryA50", "PrimaryA80", "Secondary",
    "SecondaryL", "SecondaryD", "SecondaryA5", "SecondaryA20", "SecondaryA30", "SecondaryA50", "SecondaryA80",
    "Warning", "WarningL", "WarningD", "WarningA5", "WarningA20", "WarningA30", "WarningA50", "WarningA80",
    "Danger", "DangerL", "DangerD", "DangerA5", "DangerA20", "DangerA30", "DangerA50", "DangerA80", "Success",
    "SuccessL", "SuccessD", "SuccessA5", "SuccessA20", "SuccessA30", "SuccessA50", "SuccessA80", "Border",
    "BorderSoft", "BorderHard", "BorderSolid", "Elevated", "ElevatedSoft", "ElevatedBorder",
    "ElevatedBorderHard", "Transparent", "A", "AL", "AD", "AA5", "AA20", "AA30", "AA50", "AA80", "White",
    "WhiteA5", "WhiteA20", "WhiteA30", "WhiteA50", "WhiteA80", "BW05", "BW10", "BW25", "BW50", "BW75", "BW90",
    "Player1", "Player2", "Player3", "Player4", "Player5", "Player6", "Player7", "Player8",
};

// Letter spacings are 0.07, 0.07, 0.07, 0.11, 0.11, 0.14, 0.14 and 0 times the size.
std::array<TypographyPreset, static_cast<size_t>(Typography::size)> typography_presets = {{
    {68.0f, 68.0f, 4.76f, 700, FontStyle::Normal},  // Header1
    {52.0f, 52.0f, 3.64f, 700, FontStyle::Normal},  // Header2
    {36.0f, 36.0f, 2.52f, 700, FontStyle::Normal},  // Header3
    {36.0f, 36.0f, 3.96f, 700, FontStyle::Normal},  // LabelLG
    {28.0f, 28.0f, 3.08f, 700, FontStyle::Normal},  // LabelMD
    {20.0f, 20.0f, 2.8f, 700, FontStyle::Normal},   // LabelSM
    {18.0f, 18.0f, 2.52f, 400, FontStyle::Normal},  // LabelXS
    {20.0f, 20.0f, 0.0f, 400, FontStyle::Normal},   // Body
}};

// One unsigned compare covers both ends: a negative value converts to a huge number and fails the
// same test as one that is too large.
bool in_table(color c) { return static_cast<uint32_t>(c) < num_colors; }

}  // namespace

// Returns a reference, not a copy; copy the value if it must survive a later set_theme_color.
const Color& get_theme_color(color c) {
    // Static, so that the reference returned for an index out of range stays valid after the call.
    // Its alpha of 0 makes it fully transparent.
    static const Color none{0, 0, 0, 0};
    return in_table(c) ? theme_colors[static_cast<uint32_t>(c)] : none;
}

// An index out of range is ignored without a report.
void set_theme_color(color c, const Color& value) {
    if (in_table(c)) theme_colors[static_cast<uint32_t>(c)] = value;
}

// The views point at string literals, so they stay valid for the whole run; an index out of range
// gives an empty view.
std::string_view get_theme_color_name(color c) {
    return in_table(c) ? theme_color_names[static_cast<uint32_t>(c)] : std::string_view{};
}

// The four border setters store the value as given, with no clamp or range check.
void set_border_radius_sm(float radius) { border.radius_sm = radius; }
void set_border_radius_md(float radius) { border.radius_md = radius; }
void set_border_radius_lg(float radius) { border.radius_lg = radius; }
void set_border_width(float width) { border.width = width; }

// Falls back to Body for an index out of range, so callers always get a usable preset.
const TypographyPreset& get_typography_preset(Typography preset) {
    const auto index = static_cast<size_t>(preset);
    return typography_presets[index < typography_presets.size() ? index : static_cast<size_t>(Typography::Body)];
}

// Takes the letter spacing as a factor of the size, while the table stores the product. Size 20
// with factor 0.14 is stored as 2.8. The factor itself is not kept, so changing the size means
// passing it again.
void set_typography_preset(Typography preset, float size, float letter_spacing_factor, uint32_t weight,
                           FontStyle style) {
    const auto index = static_cast<size_t>(preset);
    // Unlike the getter, this does not fall back to Body: a bad index would otherwise overwrite
    // the preset that serves as the default.
    if (index >= typography_presets.size()) return;
    // Replaces the whole preset, with the size going into both of its first two fields, as in the
    // table's initial entries.
    typography_presets[index] = {size, size, letter_spacing_factor * size, weight, style};
}

}  // namespace zarnetui::theme
