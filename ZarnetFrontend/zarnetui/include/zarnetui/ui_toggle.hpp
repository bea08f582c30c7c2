// `Toggle`: an on/off switch whose round floater slides between its ends at
// 740 dp per second of the UI clock; `IconToggle`: a toggle with an icon at
// each end (left for off, right for on).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

class PseudoBorder;
class FocusBorder;
class Svg;

// 0 is Medium; every other value takes the large sizing.
enum class ToggleSize : uint32_t { Medium = 0, Large = 1 };

// Sizes in dp; inset is the gap between the floater and the toggle's edge.
struct ToggleSizing {
    float width;
    float height;
    float floater_width;
    float floater_height;
    float inset;
};
inline constexpr ToggleSizing medium_toggle_sizing{64.0f, 36.0f, 24.0f, 24.0f, 6.0f};
inline constexpr ToggleSizing large_toggle_sizing{144.0f, 72.0f, 56.0f, 56.0f, 8.0f};

struct ToggleColorTheme {
    theme::color border;
    theme::color hover_focus_background;
    theme::color floater;
    theme::color disabled_floater;
};

// The looks of one part of the toggle.
struct ToggleStyleGroup {
    Style default_style;
    Style hover;
    Style focus;
    Style disabled;
};

struct ToggleStyleGroups {
    ToggleStyleGroup unchecked_toggle;
    ToggleStyleGroup unchecked_floater;
    ToggleStyleGroup unchecked_border;
    ToggleStyleGroup checked_toggle;
    ToggleStyleGroup checked_floater;
    ToggleStyleGroup checked_border;
};

class Toggle : public Element {
public:
    Toggle(ResourceId resource_id, Element* parent, ToggleSize size = ToggleSize::Large);

    virtual const ToggleColorTheme& get_toggle_color_theme_unchecked();
    virtual const ToggleColorTheme& get_toggle_color_theme_checked();
    // `animate`: slide from where the floater is; `force`: apply even when
    // unchanged; `notify`: call the checked callbacks.
    virtual void set_checked_internal(bool checked, bool animate, bool force, bool notify);

    // Immediate and silent.
    void set_checked(bool checked);
    bool is_checked() const { return checked; }
    // Called in the order added with the new state on every click; must not be empty.
    void add_checked_callback(std::function<void(bool)> callback);
    void set_toggle_colors(bool checked);
    // The state on the toggle, its pseudo border and its floater.
    void set_all_style_enabled(std::string_view state, bool on);
    // The floater's rest position (left, dp) for the current state.
    float floater_left_target() const;
    // Where the floater is now (left, dp).
    float get_floater_left() const { return floater_left; }
    Element* get_floater() const { return floater; }

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Toggle"; }

protected:
    const ToggleSizing& sizing() const;
    void slide_step();

    Element* floater = nullptr;
    PseudoBorder* pseudo_border = nullptr;
    FocusBorder* focus_border = nullptr;
    float floater_left = 0.0f;
    int64_t last_animation_time = 0;  // ns of the UI clock
    std::vector<std::function<void(bool)>> checked_callbacks;
    ToggleStyleGroups groups;
    bool checked = false;
    ToggleSize size;
};

class IconToggle : public Toggle {
public:
    IconToggle(ResourceId resource_id, Element* parent, std::string_view svg_src_1, std::string_view svg_src_2,
               ToggleSize size = ToggleSize::Large);

    const ToggleColorTheme& get_toggle_color_theme_unchecked() override;
    void set_checked_internal(bool checked, bool animate, bool force, bool notify) override;
    std::string_view get_type_name() override { return "IconToggle"; }
    Svg* get_first_icon() const { return first_icon; }
    Svg* get_second_icon() const { return second_icon; }

protected:
    Svg* first_icon = nullptr;
    Svg* second_icon = nullptr;
};

}  // namespace zarnetui
